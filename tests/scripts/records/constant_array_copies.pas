// A record constant's dynamic array is copied into every variable that
// starts from it: a routine called twice starts from an empty list both
// times, and the constant stays empty.
type TBag = record
  Items: array of Integer;
end;
const Empty: TBag = ();
procedure Fill;
var bag: TBag = ();
begin
  bag.Items.Add(1);
  PrintLn(bag.Items.Length);
end;
Fill;                           // expect: 1
Fill;                           // expect: 1
var b := Empty;
b.Items.Add(2);
var c := Empty;
PrintLn(c.Items.Length);        // expect: 0
PrintLn(Empty.Items.Length);    // expect: 0
