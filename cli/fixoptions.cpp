// The command line of --fix and --move: the mode's words, --write, and the options that mean
// something to a repair (--quiet, --start-name, --jobs); any other option is refused by name.

#include "cli/fixcli.h"
#include "cli/options.h"

namespace {

// "-q" and the other short forms, as their long names.
std::string LongName(const std::string& arg) {
    if (arg == "-q")
        return "--quiet";
    return arg;
}

// The option at args[i] ("--name" or "--name=value"), taking its value from the next argument
// when it needs one; false with `error` set when it is bad or not one a repair takes.
bool TakeFixOption(const std::vector<std::string>& args, size_t& i, const std::string& mode,
                   FixArgs& fix, std::string& error) {
    std::string arg = LongName(args[i]);
    size_t eq = arg.find('=');
    std::string name = arg.substr(0, eq);
    bool attached = eq != std::string::npos;
    std::string value = attached ? arg.substr(eq + 1) : std::string();
    bool takesValue = name == "--start-name" || name == "--jobs";
    if ((name == "--write" || name == "--quiet") && !attached) {
        (name == "--write" ? fix.write : fix.quiet) = true;
        return true;
    }
    if (!takesValue) {
        error = mode + " does not take " + name;
        return false;
    }
    if (!attached) {
        if (i + 1 >= args.size()) {
            error = "option '" + name + "' needs a value";
            return false;
        }
        value = args[++i];
    }
    if (name == "--jobs")
        return ParseJobs(value, fix.jobs, error);
    if (value.empty()) {
        error = "--start-name must not be empty";
        return false;
    }
    fix.startName = value;
    return true;
}

} // namespace

bool AsksForFix(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--")
            return false;
        if (a == "--fix" || a == "--move")
            return true;
    }
    return false;
}

bool ParseFixArgs(const std::vector<std::string>& args, FixArgs& fix, std::string& error) {
    std::string mode;
    for (const std::string& a : args)
        if ((a == "--fix" || a == "--move") && mode.empty())
            mode = a;
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-')
            words.push_back(a);
        else if (a == "--")
            optionsEnded = true;
        else if (a == "--fix" || a == "--move") {
            if (a != mode) {
                error = "--fix and --move do not go together";
                return false;
            }
        } else if (!TakeFixOption(args, i, mode, fix, error))
            return false;
    }
    if (mode == "--move") {
        if (words.size() < 3 || words.size() > 4) {
            error = "--move needs OLD, NEW and START_FILE, and at most one ROOT_DIR";
            return false;
        }
        fix.what = "move";
        fix.moveFrom = words[0];
        fix.moveTo = words[1];
        fix.startFile = words[2];
        fix.rootDir = words.size() > 3 ? words[3] : "";
        return true;
    }
    if (words.empty() || words[0] != "case") {
        error = "--fix needs what to fix: case";
        return false;
    }
    if (words.size() < 2 || words.size() > 3) {
        error = "--fix case needs START_FILE and at most one ROOT_DIR";
        return false;
    }
    fix.what = words[0];
    fix.startFile = words[1];
    fix.rootDir = words.size() > 2 ? words[2] : "";
    return true;
}
