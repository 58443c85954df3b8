// Without the dictionary, no hints about variables.
begin
  var unused: Integer;
end;
