// A method header cut short by an error in an interface declaration.
type IA = interface
  procedure Run(a: Integer
end;
// expect syntax error: ")" expected. [line: 4, column: 1]
