// An abstract method that no class overrode: creating the object through a
// class reference is allowed (the constructor is not virtual), calling the
// method is a run-time error, not a crash.
type TShape = class
  function Area: Integer; virtual; abstract;
end;
type TShapeClass = class of TShape;
var c: TShapeClass := TShape;
var s := c.Create;
PrintLn(s.ClassName);                // expect: TShape
PrintLn(s.Area);                     // expect runtime error: Abstract method called [line: 11, column: 11]
