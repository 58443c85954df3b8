// FATAL stops compiling: nothing after it is read.
{$FATAL 'stop here'}    // expect compile error: stop here [line: 2, column: 3]
x := ;
