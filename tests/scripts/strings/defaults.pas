// Parameters with registered defaults may be left out.
PrintLn(FloatToStr(0.1));                    // expect: 0.1
PrintLn(FloatToStr(1234.5678, 2));           // expect: 1234.57
PrintLn(FloatToStr(1250, -2));               // expect: 1200
PrintLn(QuotedStr('it''s'));                 // expect: 'it''s'
PrintLn(QuotedStr('x', '"'));                // expect: "x"
PrintLn(FindDelimiter(';,', 'a,b;c'));       // expect: 2
PrintLn(FindDelimiter(';,', 'a,b;c', 3));    // expect: 4
