// The runs of detag-po's commands, and the program around them.
#pragma once

#include "command_line.h"

#include <memory>
#include <string>
#include <vector>

namespace detag::po {

struct Document;

bool run_extract(const Request& request);
bool run_build(const Request& request);
bool run_update(const Request& request);

// The template of the documents, as extract writes it, with how many entries it holds and
// how many segments they come from.
std::string make_template(const Request& request, const std::vector<std::unique_ptr<Document>>& documents,
                          std::size_t& entries, std::size_t& segments);

int run_program(int argc, char** argv);

} // namespace detag::po
