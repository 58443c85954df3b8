// Record properties with index parameters, an index value shared by one
// accessor, and a default property reached by indexing the record.
type TGrid = record
  private
    FCells: array of String;
    FWidth: Integer;
    function GetCell(x, y: Integer): String;
    procedure SetCell(x, y: Integer; v: String);
    function GetSide(which: Integer): Integer;
    procedure SetSide(which: Integer; v: Integer);
  public
    Height: Integer;
    property Cells[x, y: Integer]: String read GetCell write SetCell; default;
    property Width: Integer index 1 read GetSide write SetSide;
    property Area: Integer index 2 read GetSide;
    function Corner: String;
end;
function TGrid.GetCell(x, y: Integer): String;
begin
  Result := FCells[y * FWidth + x];
end;
procedure TGrid.SetCell(x, y: Integer; v: String);
begin
  FCells[y * FWidth + x] := v;
end;
function TGrid.GetSide(which: Integer): Integer;
begin
  if which = 1 then Result := FWidth else Result := FWidth * Height;
end;
procedure TGrid.SetSide(which: Integer; v: Integer);
begin
  FWidth := v;
  FCells.SetLength(FWidth * Height);
end;
function TGrid.Corner: String;
begin
  // Inside its methods the record's properties need no prefix.
  Result := Cells[Width - 1, Height - 1] + Self[0, 0];
end;
var g: TGrid;
g.Height := 2;
g.Width := 3;
PrintLn(g.Area);                    // expect: 6
g[0, 0] := 'a';
g.Cells[2, 1] := 'z';
PrintLn(g[2, 1] + g.Cells[0, 0]);   // expect: za
PrintLn(g.Corner);                  // expect: za
var copy := g;
copy.Height := 1;
PrintLn(copy.Area + g.Area);        // expect: 9
