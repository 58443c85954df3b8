// The dynamic array inside a record constant belongs to the constant: it
// cannot be changed through it.
type TBag = record Items: array of Integer; end;
const Empty: TBag = ();
PrintLn(Empty.Items.Length);
Empty.Items.Add(1);             // expect syntax error: Can't assign a value to the left-side argument! [line: 6, column: 13]
Empty.Items[0] := 1;            // expect syntax error: Can't assign a value to the left-side argument! [line: 7, column: 16]
