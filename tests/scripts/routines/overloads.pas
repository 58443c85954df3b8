// Overload resolution: an exact fit costs nothing, a conversion costs 1, a
// Variant for an Integer parameter costs more than for a Float one;
// defaults make shorter argument lists fit.
function F(x: Float): String; overload;
begin Result := 'F(Float)'; end;
function F(x: Integer): String; overload;
begin Result := 'F(Integer)'; end;
function F(x: String): String; overload;
begin Result := 'F(String)'; end;
function F(x, y: Integer): String; overload;
begin Result := 'F(Integer, Integer)'; end;
function G(x: Float): String; overload;
begin Result := 'G(Float)'; end;
function G(x: String): String; overload;
begin Result := 'G(String)'; end;
function H(x: Integer): String; overload;
begin Result := 'H(Integer)'; end;
function H(x: Float): String; overload;
begin Result := 'H(Float)'; end;
function D(x: Integer; y: Integer = 5): String; overload;
begin Result := 'D(Integer, ' + IntToStr(y) + ')'; end;
function D(x: String): String; overload;
begin Result := 'D(String)'; end;
var v: Variant := 3;
PrintLn(F(1));                          // expect: F(Integer)
PrintLn(F(1.5));                        // expect: F(Float)
PrintLn(F('a'));                        // expect: F(String)
PrintLn(F(1, 2));                       // expect: F(Integer, Integer)
PrintLn(G(1));                          // expect: G(Float)
PrintLn(H(v));                          // expect: H(Float)
PrintLn(D(1));                          // expect: D(Integer, 5)
PrintLn(D('s'));                        // expect: D(String)
