// Virtual dispatch, abstract methods, inherited calls with and without a
// name, constructors chaining, class methods and ClassName/ClassType.
type TAnimal = class
  private
    FName: String;
  protected
    FLegs: Integer;
  public
    constructor Create(AName: String);
    function Speak: String; virtual; abstract;
    function Describe: String; virtual;
    class function Kind: String; virtual;
    property Name: String read FName write FName;
    property Legs: Integer read FLegs;
end;
type TDog = class(TAnimal)
  constructor Create(AName: String);
  function Speak: String; override;
  function Describe: String; override;
  class function Kind: String; override;
end;
type TPuppy = class(TDog)
  function Speak: String; override;
end;
constructor TAnimal.Create(AName: String);
begin
  FName := AName;
  FLegs := 2;
end;
function TAnimal.Describe: String;
begin
  Result := Name + ' says ' + Speak;
end;
class function TAnimal.Kind: String;
begin
  Result := 'animal';
end;
constructor TDog.Create(AName: String);
begin
  inherited Create(AName);
  FLegs := 4;
end;
function TDog.Speak: String;
begin
  Result := 'woof';
end;
function TDog.Describe: String;
begin
  Result := inherited Describe + ' on ' + IntToStr(Legs) + ' legs';
end;
class function TDog.Kind: String;
begin
  Result := 'dog, an ' + inherited Kind;
end;
function TPuppy.Speak: String;
begin
  Result := 'yip (' + inherited + ')';
end;
var a: TAnimal := TDog.Create('Rex');
PrintLn(a.Describe);                 // expect: Rex says woof on 4 legs
PrintLn(a.ClassName);                // expect: TDog
PrintLn(a.Kind);                     // expect: dog, an animal
a := TPuppy.Create('Bit');
PrintLn(a.Describe);                 // expect: Bit says yip (woof) on 4 legs
PrintLn(TPuppy.ClassName);           // expect: TPuppy
PrintLn(a.ClassType.ClassName);      // expect: TPuppy
a.Name := 'Max';
PrintLn(a.Name);                     // expect: Max
