// A skipped part may hold text that is not Pascal at all: nothing in it is
// read as code, only the conditional directives count.
{$IFDEF NotDefined}
  This isn't code! It has $G and 1e and #70000 and 12x and `backticks` ?
  {$UNKNOWN_SWITCH with 'anything'} {$I 'no such file.inc'} {$FATAL 'not here'}
  (* a comment *) { another } // and a line comment {$ENDIF}
  {$IFDEF Debug} nested {$ELSE} still skipped {$ENDIF}
{$ENDIF}
PrintLn('done');                                                 // expect: done
