/* The messages of both products' Mac bundles and the alert that shows the
   host-capability warnings with them: 'STR ' 16990 to 16994, and 'ALRT'
   16990 with its item list 'DITL' 16990, whose text ^0 is the message.  The
   types are declared here from the host's Mac form (big-endian), so the
   bundle's resources compile from this folder alone; the texts are Mac
   Roman (\0xA8 is the registered sign).

   Included by resources/mac/<product>.r. */

#define VX_MESSAGES_ID 16990

type 'STR ' {
    pstring;
};

type 'ALRT' {
    integer; integer; integer; integer;         /* bounds: top, left, bottom, right */
    integer;                                    /* the item list's id */
    unsigned hex integer;                       /* stages: 4 bits each, the last first */
};

type 'DITL' {
    integer = $$CountOf(items) - 1;
    array items {
        fill long;                              /* kept for the item's handle */
        integer; integer; integer; integer;     /* bounds, in the alert's coordinates */
        switch {
        case Button:
            boolean enabled = 0, disabled = 1;
            key bitstring[7] = 4;
            pstring;
        case StaticText:
            boolean enabled = 0, disabled = 1;
            key bitstring[7] = 8;
            pstring;
        };
        align word;
    };
};

resource 'STR ' (VX_MESSAGES_ID) { "An integer is required between ^1 and ^2." };
resource 'STR ' (VX_MESSAGES_ID + 1) { "A decimal number is required between ^1 and ^2." };
resource 'STR ' (VX_MESSAGES_ID + 2) { "This plug-in requires Adobe Photoshop\0xA8 ^1 or later functionality." };
resource 'STR ' (VX_MESSAGES_ID + 3) { "This plug-in is incompatible with this version of the host program." };
resource 'STR ' (VX_MESSAGES_ID + 4) { "the required suite '^0' is unavailable" };

/* Each stage: OK is the default button, the alert is drawn, one beep. */
resource 'ALRT' (VX_MESSAGES_ID) {
    40, 40, 160, 440,
    VX_MESSAGES_ID,
    $5555
};

resource 'DITL' (VX_MESSAGES_ID) {
    {
        88, 320, 108, 388, Button { enabled, "OK" };
        10, 70, 78, 388, StaticText { disabled, "^0" }
    }
};
