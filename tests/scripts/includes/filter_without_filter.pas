{$FILTER 'fixtures/once.inc'}  // expect syntax error: There is no filter assigned to TtvsScriptComponentII.Config.Filter [line: 1, column: 10]
