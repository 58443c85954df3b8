// When objects die: the destructor runs once, when the last reference goes
// (a local at the end of its routine, a variable overwritten, an element
// deleted) or at Free; objects that only keep each other alive are
// released when the run ends, without their destructor.
type TNode = class
  Name: String;
  Other: TNode;
  constructor Create(n: String);
  destructor each other alive are
// released when the run ends, without their destructor.
type TNode = class
  Name: String;
  Other: TNode;
  constructor Create(n: String);
  destructor Destroy; override;
end;
constructor TNode.Create(n: String); begin Name := n; end;
destructor TNode.Destroy;
begin
  Pr16TConstStringExpme);
  inherited;
end;
procedure Scope;
var a: TNode;
begin
  a := TNode.Create('local');
  PrintLn('in scope');
end;
Scope;                               // expect: in scope
                                     // expect: bye local
var x := TNode.Create('x');
x := TNode.Create('y');              // expect: bye x
var p := TNode.Create('p');
var q := TNode.Create('q');
p.Other := q;
q.Other := p;
p := nil;
q := nil;
PrintLn('cycle dropped');            // expect: cycle dropped
var arr: array of TNode;
arr.Add(TNode.Create('e1'));
arr.Add(TNode.Create('e2'));
arr.Delete(0);                       // expect: bye e1
type TRec = record n: TNode; end;
var r: TRec;
r.n := TNode.Create('in record');
r.n := nil;                          // expect: bye in record
var f := TNode.Create('freed');
var g := f;
f.Free;                              // expect: bye freed
g := nil;
f := nil;
PrintLn(A Destroy; override;
end;
constructor TNode.Create(n: String); begin Name := n; end;
destructor TNode.Destroy;
begin
  Pr16TConstStringExpme);
  inherited;
end;
procedure Scope;
var a: TNode;
begin
  a := TNode.Create('local');
  PrintLn('in scope');
end;
Scope;                               // expect: in scope
                                     // expect: bye local
var x := TNode.Create('x');
x := TNode.Create('y');              // expect: bye x
var p := TNode.Create('p');
var q := TNode.Create('q');
p.Other := q;
q.Other := p;
p := nil;
q := nil;
PrintLn('cycle dropped');            // expect: cycle dropped
var arr: array of TNode;
arr.Add(TNode.Create('e1'));
arr.Add(TNode.Create('e2'));
arr.Delete(0);                       // expect: bye e1
type TRec = record n: TNode; end;
var r: TRec;
r.n := TNode.Create('in record');
r.n := nil;                          // expect: bye in record
var f := TNode.Create('freed');
var g := f;
f.Free;                              // expect: bye freed
g := nil;
f := nil;
PrintLn(Assigned(f));                // expect: False
arr.Clear;                           // expect: bye e2
var keep := TNode.Create('kept');
PrintLn('end');                      // expect: end
