// Every use of a constant that holds a dynamic array sees its own copy:
// changing the array through a use changes nothing shared.
type TBag = record
  Items: array of Integer;
end;
const Empty: TBag = ();
procedure Show(b: TBag);
begin
  b.Items.Add(5);
  PrintLn(b.Items.Length);
end;
Show(Empty);                    // expect: 1
Show(Empty);                    // expect: 1
Empty.Items.Add(1);
PrintLn(Empty.Items.Length);    // expect: 0
var list: array of TBag;
list.Add(Empty);
list[0].Items.Add(3);
PrintLn(list[0].Items.Length);  // expect: 1
PrintLn(Empty.Items.Length);    // expect: 0
