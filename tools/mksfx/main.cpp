// mksfx: makes a finished self-extracting file from the extractor and a ZIP
// archive or a folder.
//
//   mksfx [options] OUTPUT.exe INPUT
#include <cstdio>
#include <cstring>

#include "builder.h"
#include "options.h"

static void PrintHelp()
{
    std::printf("usage: mksfx [options] OUTPUT.exe INPUT\n\n"
                "Makes OUTPUT.exe, a self-extracting file: the extractor followed by INPUT,\n"
                "a ZIP archive, or a folder that mksfx zips itself. The result is still a\n"
                "ZIP archive that other tools open.\n\noptions:\n");
    for (const OptionEntry &option : RegisteredOptions()) {
        std::string left = option.name + (option.argument.empty() ? "" : " " + option.argument);
        std::printf("  %-26s %s\n", left.c_str(), option.help.c_str());
    }
    std::printf("  %-26s %s\n", "--help", "show this text");
}

static const OptionEntry *FindOption(const std::string &name)
{
    for (const OptionEntry &option : RegisteredOptions())
        if (option.name == name)
            return &option;
    return nullptr;
}

int main(int argc, char **argv)
{
    try {
        BuildRequest request;
        std::vector<std::string> operands;
        for (int i = 1; i < argc; i++) {
            std::string word = argv[i];
            if (word == "--help" || word == "-h") {
                PrintHelp();
                return 0;
            }
            if (word == "--") {
                for (i++; i < argc; i++)
                    operands.push_back(argv[i]);
                break;
            }
            if (word.size() > 1 && word[0] == '-') {
                std::string value;
                size_t equals = word.find('=');
                bool inlineValue = equals != std::string::npos;
                if (inlineValue) {
                    value = word.substr(equals + 1);
                    word = word.substr(0, equals);
                }
                const OptionEntry *option = FindOption(word);
                if (option == nullptr)
                    throw BuildError("unknown option " + word + " (see --help)");
                if (!option->argument.empty() && !inlineValue) {
                    if (i + 1 >= argc)
                        throw BuildError(word + " needs a value");
                    value = argv[++i];
                } else if (option->argument.empty() && inlineValue) {
                    throw BuildError(word + " takes no value");
                }
                option->apply(request, value);
                continue;
            }
            operands.push_back(word);
        }
        if (request.primeOnly) {
            if (operands.size() != 1)
                throw BuildError("--prime takes one FILE (see --help)");
            PrimeExtractor(operands[0]);
            return 0;
        }
        if (operands.size() != 2)
            throw BuildError("expected OUTPUT.exe and INPUT (see --help)");
        request.outputPath = operands[0];
        request.inputPath = operands[1];
        BuildFinishedFile(request);
        return 0;
    } catch (const BuildError &error) {
        std::fprintf(stderr, "mksfx: %s\n", error.what());
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "mksfx: %s\n", error.what());
        return 1;
    }
}
