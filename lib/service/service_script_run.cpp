/*
 * Runs a script with its arguments through RunTool and returns the status it reports.
 */
#include "proc/tool.h"
#include "service/script.h"

namespace tarv::service {

int RunServiceScript(const std::string &script, const std::vector<std::string> &args)
{
    tarv::proc::ToolSpec spec;
    // An absolute path is used as given; any other name follows kServiceScriptDir directly.
    spec.argv.push_back(!script.empty() && script[0] == '/' ? script : kServiceScriptDir + script);
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    return tarv::proc::RunTool(spec).status;
}

}  // namespace tarv::service
