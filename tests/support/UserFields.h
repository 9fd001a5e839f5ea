#pragma once

// The four marker user fields in listUserField as the menu makes them:
// numbers 1 to 4, reset values. Any fields there before are deleted.
void makeUserFields();
// Deletes the fields and empties the list.
void dropUserFields();
