// A forward declaration implemented by a second forward declaration.
procedure P; forward;
procedure P; forward;             // expect syntax error: There is already a forward declaration of this function! [line: 3, column: 14]
