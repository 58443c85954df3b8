// A name that climbs out of the search folders is never looked up, even
// where the file exists.
{$I '../directives/fatal.pas'}  // expect compile error: Couldn't find file "../directives/fatal.pas" on input paths [line: 3, column: 5]
