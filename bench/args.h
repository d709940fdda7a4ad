// A benchmark's command line, read option by option. An option's value is
// the argument after it (empty when there is none); numbers are read as
// atoi/atof read them. Anything else prints the usage and exits with 2.
//
//   bench::Args args(argc, argv, "usage: x_bench [--seconds S] [--counts 4,16]");
//   while (args.next()) {
//       if (args.is("--seconds")) o.seconds = args.number();
//       else if (args.is("--counts")) o.counts = args.ints();
//       else args.fail();
//   }
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class Args {
public:
    Args(int argc, char** argv, const char* usage) : argc_(argc), argv_(argv), usage_(usage) {}

    // Moves to the next option; false after the last.
    bool next() { return ++at_ < argc_; }
    bool is(std::string_view name) const { return name == argv_[at_]; }

    // The option's value.
    std::string value() { return at_ + 1 < argc_ ? argv_[++at_] : ""; }
    int integer() { return std::atoi(value().c_str()); }
    double number() { return std::atof(value().c_str()); }
    // A comma-separated value such as "answer,hang".
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        std::stringstream list(value());
        for (std::string item; std::getline(list, item, ',');) out.push_back(item);
        return out;
    }
    // A comma-separated value of numbers such as "4,16".
    std::vector<int> ints() {
        std::vector<int> out;
        for (const std::string& n : texts()) out.push_back(std::atoi(n.c_str()));
        return out;
    }

    [[noreturn]] void fail() const {
        std::fprintf(stderr, "%s\n", usage_);
        std::exit(2);
    }

private:
    int argc_;
    char** argv_;
    const char* usage_;
    int at_ = 0;
};

}  // namespace bench
