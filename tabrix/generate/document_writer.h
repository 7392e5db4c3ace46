// The configuration document writer: turns a checked device table into
// test.xml, which the engine reads back right away and Moravel later uploads.
//
// File layout (bytes):
//   FF FE                       byte-order mark
//   UTF-16LE text, one code unit per character as held in the cells:
//     "<TABRIX>"
//     per segment:  "<NETITEM><NETSTART>a.b.c.d</NETSTART><NETEND>a.b.c.d</NETEND>"
//                   "<NETGW>a.b.c.d</NETGW><IPID>n</IPID></NETITEM>" CR LF
//     per row:      "<MANUAL><TERMCODE>编号</TERMCODE><IPID>n</IPID>"
//                   "<IPADDR>IP</IPADDR><NAME>名称</NAME></MANUAL>" CR LF
//     "<NAMECHAIN>TRUE</NAMECHAIN>" or "<NAMECHAIN>FALSE</NAMECHAIN>"
//     "</TABRIX>"                 no line end
// Only NETITEM and MANUAL lines end with CR LF. Cell texts are written as they
// stand: not escaped, not normalised (the engine searches tags, not XML).
#pragma once

#include <string>

#include "tabrix/generate/segments.h"
#include "tabrix/table/device_table.h"
#include "tabrix/table/message_prompter.h"

namespace tabrix {

inline constexpr char kConfigurationDocumentName[] = "test.xml";

// Writes the document for `table` to `path` (test.xml in the working folder
// by default), rebuilding `segments` on the way, through common::AtomicFile:
// a failure never leaves a half-written document where a good one was. On
// any failure (create, write, sync or rename) it shows
// "打开配置表test.xml文件失败！" through ShowError, puts "<path>: <reason>"
// into `failure` (when given) for the caller to show beside the box, and
// gives false; when the file cannot even be created, no segments are derived.
bool WriteConfigurationDocument(const DeviceTable& table, NetItemList& segments, bool nameChain,
                                MessagePrompter& prompter,
                                const std::string& path = kConfigurationDocumentName,
                                std::string* failure = nullptr);

}  // namespace tabrix
