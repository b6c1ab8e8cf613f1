#pragma once
// The fallback error text: the plain rendition of an error record and the dialog that shows it.

#include <string>

namespace err {

class ClientError_t;
struct FallbackContent_t;

// The record as plain text, each line begun by a line feed; empty without a record.
std::string ErrorReportText(const ClientError_t& error);
// What the fallback error dialog shows of a record: the headline, the introduction and the
// record as plain text, with the log as the clipboard's text.
FallbackContent_t FallbackContentOf(const ClientError_t& error, const std::string& logText);
// Shows the fallback error dialog (or prints its text) and returns when it is closed.
void ShowOldErrorDialog(const ClientError_t& error, const std::string& logText);
// The date and time as the English (United States) locale writes them: 3/16/2005 1:23:42 PM.
std::string UsDateTimeText(long long secondsSince1970);

} // namespace err
