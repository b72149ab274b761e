/*
 * Runs a service script through RunTool: a name starting with "/" is used as it stands, any other
 * gets kServiceScriptDir in front.
 */
#include "proc/service_script.h"

#include "proc/tool.h"

namespace tarv::proc {

int RunServiceScript(const std::string &script, const std::vector<std::string> &args)
{
    ToolSpec spec;
    spec.argv.push_back(!script.empty() && script[0] == '/' ? script : kServiceScriptDir + script);
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    return RunTool(spec).status;
}

}  // namespace tarv::proc
