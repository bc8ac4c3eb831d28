// mksfx: the command-line options. Each area of the builder registers its
// own options from its own file with a static OptionRegistration, so that
// `--help` lists them all and main.cpp needs no change for a new area.
#ifndef MKSFX_OPTIONS_H
#define MKSFX_OPTIONS_H

#include <functional>
#include <string>
#include <vector>

#include "common.h"

struct OptionEntry {
    std::string name;        // "--auto"
    std::string argument;    // the value's name in --help, empty for a switch
    std::string help;        // one line
    std::function<void(BuildRequest &, const std::string &value)> apply;
};

struct OptionRegistration {
    explicit OptionRegistration(std::vector<OptionEntry> options);
};

const std::vector<OptionEntry> &RegisteredOptions();

// Parses a number given in decimal, or in hexadecimal with 0x; BuildError
// naming `option` when it is not one.
uint32_t ParseUnsigned(const std::string &option, const std::string &text, int base = 0);

#endif
