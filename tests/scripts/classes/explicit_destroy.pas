// Destroy called directly runs the destructor chain once and leaves the
// object destroyed; class variables start at their default in every run.
type TRes = class
  class var Open: Integer;
  constructor Create;
  destructor Destroy; override;
end;
type TFile = class(TRes)
  destructor Destroy; override;
end;
constructor TRes.Create; begin Open := Open + 1; end;
destructor TRes.Destroy; begin Open := Open - 1; PrintLn('res closed'); end;
destructor TFile.Destroy; begin PrintLn('file closed'); inherited; end;
var f: TRes := TFile.Create;
PrintLn(TRes.Open);                  // expect: 1
f.Destroy;                           // expect: file closed
                                     // expect: res closed
PrintLn(TRes.Open);                  // expect: 0
f := nil;
PrintLn('done');                     // expect: done
