// The command line of every mode, read by CLI11 from the declarations of cli/optiontable.cpp;
// what CLI11 leaves (an unknown option, a missing value) is told in tavisk-scan's own words.

#include "cli/options.h"

#include "cli/optiontable.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <utility>

namespace {

// One option as given, in the order of the command line.
struct Given {
    const OptionDecl* decl;
    std::string value;
};

const OptionDecl* FindDecl(const std::string& name) {
    for (size_t i = 0; i < kOptionDeclCount; ++i) {
        std::string names = std::string(",") + kOptionDecls[i].names + ",";
        if (names.find("," + name + ",") != std::string::npos)
            return &kOptionDecls[i];
    }
    return nullptr;
}

// What CLI11 is not asked to read, before "--": an option that is not declared (named as
// typed), "--name=value" of an option that takes no value (CLI11 would take "yes" for true),
// and an option whose value comes only after "=", which is taken out here; false with `error`
// set for a bad one.
bool TakeAttached(std::vector<std::string>& args, std::vector<std::pair<size_t, Given>>& early,
                  std::string& error) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            rest.insert(rest.end(), args.begin() + long(i), args.end());
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            rest.push_back(arg);
            continue;
        }
        bool isLong = arg.compare(0, 2, "--") == 0;
        size_t eq = isLong ? arg.find('=') : std::string::npos;
        const OptionDecl* decl = FindDecl(arg.substr(0, eq));
        if (!decl) { // as it was typed, "-qx" too
            error = "unknown option '" + arg.substr(0, eq) + "'";
            return false;
        }
        if (decl->takes == Takes::Nothing && eq != std::string::npos) {
            error = "option '" + arg.substr(0, eq) + "' takes no value";
            return false;
        }
        // "--name=" gives the value "", which CLI11 would take as missing and fill from the
        // next argument: the option's own check refuses the empty value instead.
        if (decl->takes == Takes::Value && eq != std::string::npos && eq + 1 == arg.size()) {
            early.push_back({rest.size(), {decl, ""}});
            continue;
        }
        if (decl->takes == Takes::Attached) {
            if (eq != std::string::npos && eq + 1 == arg.size()) {
                error = arg + " needs a path";
                return false;
            }
            early.push_back(
                {rest.size(), {decl, eq == std::string::npos ? "" : arg.substr(eq + 1)}});
            continue;
        }
        rest.push_back(arg);
        // The next argument is this option's value, whatever it looks like.
        if (decl->takes == Takes::Value && eq == std::string::npos && i + 1 < args.size())
            rest.push_back(args[++i]);
    }
    args = std::move(rest);
    return true;
}

// Reads the options and the words; false with `error` set.
bool Read(std::vector<std::string> args, std::vector<Given>& given, std::vector<std::string>& words,
          std::string& error) {
    std::vector<std::pair<size_t, Given>> early;
    if (!TakeAttached(args, early, error))
        return false;
    CLI::App app;
    app.set_help_flag();
    app.allow_extras(true);
    app.positionals_at_end(false);
    std::vector<std::pair<size_t, Given>> parsed; // with the count of words before it
    for (size_t i = 0; i < kOptionDeclCount; ++i) {
        const OptionDecl* decl = &kOptionDecls[i];
        if (decl->takes == Takes::Attached)
            continue;
        if (decl->takes == Takes::Nothing)
            app.add_flag_callback(decl->names,
                                  [&, decl] {
                                      parsed.push_back({0, {decl, ""}});
                                  })
                ->trigger_on_parse();
        else
            app.add_option_function<std::string>(decl->names,
                                                 [&, decl](const std::string& v) {
                                                     parsed.push_back({0, {decl, v}});
                                                 })
                ->trigger_on_parse()
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    app.add_option("words", words)->take_all();
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        // "--max-link: 1 required TEXT missing": the option is named before the colon.
        std::string what = e.what();
        const OptionDecl* decl = FindDecl(what.substr(0, what.find(':')));
        error = "option '" + (decl ? LongName(*decl) : what) + "' needs a value";
        return false;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return false;
    }
    for (const std::string& extra : app.remaining())
        if (extra != "--" && extra.size() > 1 && extra[0] == '-') {
            error = "unknown option '" + extra.substr(0, extra.find('=')) + "'";
            return false;
        }
    for (const std::string& extra : app.remaining())
        if (extra != "--")
            words.push_back(extra);
    for (auto& [at, g] : early)
        given.push_back(std::move(g));
    for (auto& [at, g] : parsed)
        given.push_back(std::move(g));
    return true;
}

// The mode's own name, for the message that refuses an option there.
unsigned ModeOf(const std::vector<Given>& given, std::string& error) {
    bool fix = false, move = false, undo = false, check = false;
    for (const Given& g : given) {
        std::string name = LongName(*g.decl);
        fix = fix || name == "--fix";
        move = move || name == "--move";
        undo = undo || name == "--undo";
        check = check || name == "--check";
    }
    if (int(fix) + int(move) + int(undo) > 1)
        error = undo ? std::string(fix ? "--fix" : "--move") + " and --undo do not go together"
                     : "--fix and --move do not go together";
    return fix ? kFixMode : move ? kMoveMode : undo ? kUndoMode : check ? kCheckMode : kScanMode;
}

// An option given in a mode where it means nothing, refused by its name.
bool BelongsHere(const OptionDecl& decl, unsigned mode, std::string& error) {
    if (decl.modes & mode)
        return true;
    std::string name = LongName(decl);
    if (mode == kFixMode || mode == kMoveMode || mode == kUndoMode)
        error = std::string(mode == kFixMode    ? "--fix"
                            : mode == kMoveMode ? "--move"
                                                : "--undo") +
                " does not take " + name;
    else if (decl.modes == kMoveMode)
        error = name + " belongs to --move";
    else if (decl.modes == kUndoMode)
        error = name + " belongs to --undo";
    else if (decl.modes == kCheckMode)
        error = name + (name == "--by-page" ? " belongs to the text report of --check"
                                            : " belongs to --check");
    else if ((decl.modes & ~kUndoMode) == (kFixMode | kMoveMode))
        error = name + " belongs to --fix and --move";
    else
        error = name + " does not go with --check";
    return false;
}

// The options that only make sense together.
bool CheckCombinations(const ScanOptions& options, std::string& error) {
    if (!options.config.empty() && options.noConfig) {
        error = "--config and --no-config do not go together";
        return false;
    }
    if (options.byPage &&
        (options.format != OutputFormat::Tree && options.format != OutputFormat::Tsv)) {
        error = "--by-page belongs to the text report of --check";
        return false;
    }
    if (options.check && options.format == OutputFormat::Tsv) {
        error = "--format tsv does not go with --check";
        return false;
    }
    if (options.force && !options.sitemap && options.sitemapXml.empty() &&
        options.htmlReport.empty()) {
        error = "--force belongs to --sitemap, --sitemap-xml and --html-report";
        return false;
    }
    if (!options.check &&
        (options.format == OutputFormat::Sarif || options.format == OutputFormat::Junit ||
         options.format == OutputFormat::Github)) {
        error = "--format sarif, junit and github belong to --check";
        return false;
    }
    if (options.watch &&
        (options.format != OutputFormat::Tree && options.format != OutputFormat::Json)) {
        error = "--watch belongs to --check, with the text or JSON report";
        return false;
    }
    return true;
}

// START_FILE and ROOT_DIR.
bool TakeStartAndRoot(const std::vector<std::string>& positional, ScanOptions& options,
                      std::string& error) {
    if (positional.empty()) {
        error = "missing START_FILE";
        return false;
    }
    if (positional.size() > 2) {
        error = "unexpected argument '" + positional[2] + "'";
        return false;
    }
    if (positional[0].empty()) {
        error = "START_FILE must not be empty";
        return false;
    }
    options.startFile = positional[0];
    if (positional.size() == 2) {
        if (positional[1].empty()) {
            error = "ROOT_DIR must not be empty";
            return false;
        }
        options.rootDir = positional[1];
    }
    return true;
}

// The words of --fix case and of --move OLD NEW, then START_FILE and ROOT_DIR; those of
// --undo, read when it runs.
bool TakeRepairWords(std::vector<std::string> words, ScanOptions& o, std::string& error) {
    if (o.undo) {
        bool counted = !words.empty() && words.size() <= (o.list ? 1u : 2u);
        if (!counted || std::any_of(words.begin(), words.end(),
                                    [](const std::string& w) { return w.empty(); })) {
            error = o.list ? "--undo --list needs ROOT_DIR (or START_FILE)"
                           : "--undo needs ROOT_DIR (or START_FILE), after the ID of the repair "
                             "if not the last";
            return false;
        }
        o.startFile = words.back(); // the site's folder, or a file in it
        o.undoWords = std::move(words);
        return true;
    }
    if (o.move) {
        if (words.size() < 3 || words.size() > 4) {
            error = "--move needs OLD, NEW and START_FILE, and at most one ROOT_DIR";
            return false;
        }
        o.moveFrom = words[0];
        o.moveTo = words[1];
    } else {
        if (words.empty() || words[0] != "case") {
            error = "--fix needs what to fix: case";
            return false;
        }
        if (words.size() < 2 || words.size() > 3) {
            error = "--fix case needs START_FILE and at most one ROOT_DIR";
            return false;
        }
        o.fixWhat = words[0];
    }
    if (o.move && (o.moveFrom.empty() || o.moveTo.empty())) {
        error = "--move needs OLD and NEW, neither of them empty";
        return false;
    }
    words.erase(words.begin(), words.begin() + (o.move ? 2 : 1));
    return TakeStartAndRoot(words, o, error);
}

} // namespace

bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& options,
                      std::string& error) {
    std::vector<Given> given;
    std::vector<std::string> words;
    if (!Read(args, given, words, error))
        return false;
    unsigned mode = ModeOf(given, error);
    if (!error.empty())
        return false;
    for (const Given& g : given)
        if (!BelongsHere(*g.decl, mode, error) ||
            !g.decl->apply(LongName(*g.decl), g.value, options, error))
            return false;
    if (options.help || options.version)
        return true;
    if (mode == kFixMode || mode == kMoveMode || mode == kUndoMode)
        return TakeRepairWords(words, options, error);
    return CheckCombinations(options, error) && TakeStartAndRoot(words, options, error);
}
