// The naming settings of a document: level names, suffix names, special names,
// special suffixes and the name chain, each read from its document-level
// element into NamingState. An element that is missing leaves what the state
// held; a child that is missing leaves its slot.
#pragma once

#include "tabrix/engine/document_index.h"
#include "tabrix/engine/naming_state.h"

namespace tabrix {

// Each over the whole document.
void ReadLevelNames(const DocumentIndex& document, NamingState& naming);
void ReadSpecialNames(const DocumentIndex& document, NamingState& naming);
void ReadSuffixNames(const DocumentIndex& document, NamingState& naming);
void ReadSpecialSuffixes(const DocumentIndex& document, NamingState& naming);
void ReadNameChain(const DocumentIndex& document, NamingState& naming);
// The same over a zero-terminated text of their own.
void ReadLevelNames(const char16_t* document, NamingState& naming);
void ReadSpecialNames(const char16_t* document, NamingState& naming);
void ReadSuffixNames(const char16_t* document, NamingState& naming);
void ReadSpecialSuffixes(const char16_t* document, NamingState& naming);
void ReadNameChain(const char16_t* document, NamingState& naming);

}  // namespace tabrix
