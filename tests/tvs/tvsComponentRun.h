// Compiles and runs a text with a component the test has set up (include
// paths, units, options), and gives back every message and the output in
// UTF-8, for comparing with expectations written in the test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tvsComp.h"
#include "tvsExprs.h"
#include "tvsFileSystem.h"
#include "tvsGuardian.h"

struct TComponentRun {
    std::vector<std::string> Messages;
    std::string Output;
};

inline TComponentRun CompileAndRun(TtvsScriptComponent& component, std::u16string_view source)
{
    TComponentRun run;
    const TRefPtr<TtvsMainProgram> prog = component.Compile(source);
    for (int i = 0; i < prog->Messages().Count(); ++i)
        run.Messages.push_back(TextToUTF8(prog->Messages().GetMsg(i).FormattedText()));
    if (prog->Messages().HasErrors())
        return run;
    const ItvsProgramExecution exec = prog->Execute();
    for (int i = 0; i < exec->Messages().Count(); ++i)
        run.Messages.push_back(TextToUTF8(exec->Messages().GetMsg(i).FormattedText()));
    run.Output = TextToUTF8(exec->Result()->ToString().View());
    return run;
}
