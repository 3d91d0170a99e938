/**
@file
@brief Table data from XML.

Table data from XML: rows read from table-data documents into the
in-memory tables, with identifiers drawn for generated columns and
references between new rows resolved through symbols.
*/
#ifndef TAVRIX_XML_IMPORT_H
#define TAVRIX_XML_IMPORT_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

/* libxml2's document and node records (xmlDoc, xmlNode). */
struct _xmlDoc;
struct _xmlNode;

/** Takes: path. Returns: bool. Parses the file, imports every element under the root, frees the
 * document and the libxml2 parser state on success. */
TAVRIX_API bool LoadTableDataFromXMLFile(const char* path);
/** Takes: buffer, size in bytes. Returns: bool. The same for a document in memory. */
TAVRIX_API bool LoadTableDataFromXMLBuffer(const char* buffer, int32_t size);
/// Imports the node's children; the symbol map of the import (its values
/// are malloc'ed 4-byte integers), or none.  The caller frees the map's
/// values and the map.
TAVRIX_API StringHashTable* LoadTableDataFromXMLNode(struct _xmlDoc* document,
                                                     struct _xmlNode* node);
/// One attribute text as a value of the column type: 1 stored or nothing to
/// store, 0 for no text, 99 when out of memory.
TAVRIX_API uint8_t AllocateAndCopyColumnValue(char** value, int32_t* length, uint8_t type,
                                              const char* text);
/// Frees a symbol map of LoadTableDataFromXMLNode with its values.
TAVRIX_API void FreeXmlSymbolMap(StringHashTable* symbols);

TAVRIX_END_DECLS

#endif /* TAVRIX_XML_IMPORT_H */
