// mode: symbols
// Code the compiler drops (a branch that can never run) is still source:
// its symbols are listed like any other.
const Debug = False;
if Debug then begin
  var trace := 'x';
  PrintLn(trace);
end;
// expect: Debug constant declaration folded_away.pas:4:7
// expect: Debug constant read folded_away.pas:5:4
// expect: PrintLn procedure reference folded_away.pas:7:3
// expect: trace variable declaration+write folded_away.pas:6:7
// expect: trace variable read folded_away.pas:7:11
