// New objects start with every field at its default, ancestors' fields
// included; fields of record and array types live inside the object.
type TPoint = record X, Y: Integer; end;
type TBase = class
  Count: Integer;
  Title: String;
end;
type TChild = class(TBase)
  Flag: Boolean;
  Pos: TPoint;
  Items: array of String;
  Ratio: Float;
end;
var c := TChild.Create;
PrintLn(c.Count);                    // expect: 0
PrintLn('[' + c.Title + ']');        // expect: []
PrintLn(c.Flag);                     // expect: False
PrintLn(c.Pos.X + c.Pos.Y);          // expect: 0
PrintLn(c.Items.Length);             // expect: 0
PrintLn(c.Ratio);                    // expect: 0
c.Pos.Y := 7;
c.Items.Add('a');
c.Count += 2;
c.Title := c.Title + 'x';
PrintLn(c.Pos.Y);                    // expect: 7
PrintLn(c.Items[0]);                 // expect: a
PrintLn(c.Count);                    // expect: 2
PrintLn(c.Title);                    // expect: x
var d := TChild.Create;
PrintLn(d.Items.Length);             // expect: 0
