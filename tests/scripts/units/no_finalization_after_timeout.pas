// A run stopped by its time-out ends at once: finalization could take as
// long again.
// timeout: 200
uses Failing;                // expect: init Failing
while True do ;              // expect warning: Infinite loop [line: 5, column: 1]
// expect runtime error: Script was stopped. [line: 5, column: 15]
