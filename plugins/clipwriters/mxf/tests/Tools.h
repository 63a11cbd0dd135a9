// Running the tools that check written files (ffprobe, ffmpeg, mediainfo,
// xmllint) from the clip writers' tests.
#pragma once

#include <string>
#include <vector>

// The command's standard output; its exit status goes to `status`.
std::string RunTool(const std::string& command, int& status);
// Fails the calling test with the tool's name when it is not installed.
void RequireTool(const char* tool);
// The value of a "key=value" line of a tool's listing; empty when none.
std::string Field(const std::string& listing, const std::string& key);
// xmllint's verdict on a file against a schema: empty when it validates,
// else its messages.
std::string SchemaErrors(const std::string& file, const std::string& schema);
// The schema of the clip XML document, in the source tree.
std::string ClipXMLSchema();
// The [STREAM] blocks of an ffprobe listing, in order, and its [FORMAT]
// block.
std::vector<std::string> StreamBlocks(const std::string& listing);
std::string FormatBlock(const std::string& listing);
