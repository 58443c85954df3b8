// Index parameters, index values and default properties of records are
// checked as in classes.
type TR = record
  F: Integer;
  function Get(i: Integer): Integer;
  function GetS(s: String): Integer;
  procedure Put(i: Integer; v: String);
  property A[i: Integer]: Integer read Get; default;
  property B[i: Integer]: Integer read GetS;           // expect syntax error: Method "GetS" has incompatible parameters [line: 9, column: 40]
  property C[i: Integer]: Integer read Get write Put;  // expect syntax error: Method "Put" has incompatible parameters [line: 10, column: 50]
  property D[i: Integer]: Integer read F;              // expect syntax error: Function expected [line: 11, column: 40]
  property E: Integer index 1 read Get;
  property G[]: Integer read F;                        // expect syntax error: Parameters expected [line: 13, column: 14]
  property H[s: String]: Integer read GetS; default;   // expect syntax error: "TR" already has "A" as default property [line: 14, column: 45]
  property F: Integer read F;                          // expect syntax error: There is already a field with name "F" [line: 15, column: 12]
end;
function TR.Get(i: Integer): Integer;
begin
  Result := i;
end;
function TR.GetS(s: String): Integer;
begin
  Result := 0;
end;
procedure TR.Put(i: Integer; v: String);
begin
end;
type TPlain = record X: Integer; end;
var p: TPlain;
PrintLn(p[0]);                                         // expect syntax error: Class "TPlain" has no default property [line: 30, column: 10]
