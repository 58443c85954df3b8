// A method header cut short by an error in a class declaration.
type TNode = class
  destructor each other alive are
end;
// expect syntax error: ";" expected. [line: 3, column: 19]
