// "raise;" in a finally part that follows an except part compiles, but
// when it runs there is no handler it stands in: the run ends there.
try
  PrintLn('protected');                // expect: protected
except
  PrintLn('never');
finally
  raise;                               // expect runtime error: No exception to re-raise [line: 8, column: 3]
end;
PrintLn('never');
