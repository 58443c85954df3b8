// An overload implemented twice.
procedure P(x: Integer); overload;
begin
end;
procedure P(x: Integer); overload;
begin                             // expect syntax error: There is already a method with name "P" [line: 6, column: 1]
end;
