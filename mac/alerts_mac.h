// Standard alerts of the Mac form.
#pragma once

#include <Carbon.h>

// Shows the text (its localised form) as it is; code 0 shows nothing.
void doErrorAlert(long code, CFStringRef text);
void doErrorAlert(CFStringRef text);
void doAlertBoxInt32(long number);
void doAlertBoxInt32(double number);
