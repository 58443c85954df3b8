// "raise;" outside an except part is a raise without its object.
try
  raise;                                 // expect syntax error: Expression expected [line: 3, column: 8]
finally
end;
