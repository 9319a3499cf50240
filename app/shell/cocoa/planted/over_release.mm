// Released once too often, on purpose: the cocoa gate's static analysis must reject this
// file (see CMakeLists.txt), which shows that a real over-release in the backend fails it.
#import <Foundation/Foundation.h>

void release_twice() {
  NSObject* object = [[NSObject alloc] init];
  [object release];
  [object release];
}
