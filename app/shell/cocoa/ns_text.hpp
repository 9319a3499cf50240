// Texts between the shell (UTF-8 std::string) and Foundation (NSString).
#pragma once

#import <Foundation/Foundation.h>

#include <string>

namespace shell::cocoa {

// Never nil: bytes that are not UTF-8 are read as Latin-1, so a text always arrives as a
// text (a nil reply would settle a page's promise as a success).
inline NSString* ns_text(const std::string& text) {
  NSString* utf8 =
      [[[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding]
          autorelease];
  if (utf8 != nil) return utf8;
  return [[[NSString alloc] initWithBytes:text.data()
                                   length:text.size()
                                 encoding:NSISOLatin1StringEncoding] autorelease];
}

inline std::string std_text(NSString* text) {
  if (text == nil) return {};
  const char* utf8 = [text UTF8String];
  return utf8 != nullptr ? std::string(utf8) : std::string();
}

}  // namespace shell::cocoa
