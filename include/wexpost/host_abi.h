/*
 * The binary interface between a mail-processor host and the WexPost plug-in
 * (module WEXP32, shipped as wexp32.so).
 *
 * Conventions of the boundary:
 *  - Every record is byte-packed and little-endian; a 32-bit field may start at
 *    any offset. Bytes named host[...] belong to the host: the plug-in neither
 *    reads nor writes them.
 *  - A pointer field is 4 bytes on a 32-bit build and 8 bytes on a 64-bit build.
 *    Every other field keeps its width and all fields keep their order, so on a
 *    64-bit build each offset moves by 4 per pointer that stands before it.
 *    The offsets are pinned by static assertions at the end of this header.
 *  - The host owns every record and everything a record points to. The plug-in
 *    keeps no pointer beyond the call, except the LogFunction address.
 *  - Texts are NUL-terminated within fixed-capacity fields.
 *  - The entry points use the C calling convention, never throw, and are called
 *    one at a time: FEATUREINIT first, then FEATURECONFIG once per configuration
 *    line, then FEATURENETMSG once per net-mail message.
 */
#ifndef WEXPOST_HOST_ABI_H
#define WEXPOST_HOST_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(WEXPOST_BUILDING_PLUGIN)
#define WEXPOST_EXPORT __attribute__((visibility("default")))
#else
#define WEXPOST_EXPORT
#endif

#pragma pack(push, 1)

/* A FidoNet address, printed "%d:%d/%d.%d" (the point always printed). */
typedef struct NetAddress {
    uint16_t zone;
    uint16_t net;
    uint16_t node;
    uint16_t point;
} NetAddress;

/* MS-DOS packed date and time.
 * date: bits 0-4 day of month, 5-8 month (1-12), 9-15 year - 1980.
 * time: bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours. */
typedef struct DateStamp {
    uint16_t date;
    uint16_t time;
} DateStamp;

/* FidoNet message attribute bits (FTS-0001; the low 16 bits of the
 * attribute word). */
enum {
    WEXPOST_ATTR_PRIVATE = 0x0001,
    WEXPOST_ATTR_CRASH = 0x0002,
    WEXPOST_ATTR_RECEIVED = 0x0004,
    WEXPOST_ATTR_SENT = 0x0008,
    WEXPOST_ATTR_FILE_ATTACHED = 0x0010,
    WEXPOST_ATTR_IN_TRANSIT = 0x0020,
    WEXPOST_ATTR_ORPHAN = 0x0040,
    WEXPOST_ATTR_KILL_SENT = 0x0080,
    WEXPOST_ATTR_LOCAL = 0x0100,
    WEXPOST_ATTR_HOLD = 0x0200,
    WEXPOST_ATTR_RESERVED = 0x0400,
    WEXPOST_ATTR_FILE_REQUEST = 0x0800,
    WEXPOST_ATTR_RETURN_RECEIPT_REQUEST = 0x1000,
    WEXPOST_ATTR_IS_RETURN_RECEIPT = 0x2000,
    WEXPOST_ATTR_AUDIT_REQUEST = 0x4000,
    WEXPOST_ATTR_FILE_UPDATE_REQUEST = 0x8000
};

/* The host's message header: 238 bytes, no pointers. */
/* clang-format off */
typedef struct MessageHeader {
    uint32_t attributes;   /*   0: attribute word                      */
    char fromName[36];     /*   4: sender name, at most 35 + NUL         */
    char toName[36];       /*  40: recipient name, at most 35 + NUL      */
    char subject[72];      /*  76: subject, at most 71 + NUL             */
    NetAddress origin;     /* 148: origin address                        */
    NetAddress destination; /* 156: destination address                  */
    DateStamp written;     /* 164: date written                          */
    DateStamp arrived;     /* 168: date arrived                          */
    uint8_t reserved[66];  /* 172: never read; zero in messages written  */
} MessageHeader;
/* clang-format on */

struct MessageArea;

/* The handle of one open message. The host may make it the first member of a
 * larger record of its own; the plug-in reads only `area`. */
typedef struct MessageHandle {
    struct MessageArea *area; /* the area whose operations serve this message */
} MessageHandle;

/* Opens a message. mode 0 and number 0 ask for a new, empty message.
 * Returns null when no message can be created. */
typedef MessageHandle *(*OpenMessageFunction)(struct MessageArea *area, uint32_t mode,
                                              uint32_t number);

/* Writes header, control information and text. append 0: the first write,
 * which stores header, control and text; append 1: adds text behind (total and
 * control lengths 0, control null). textLength counts the text without a NUL;
 * controlLength counts the control information with its NUL. */
typedef int32_t (*WriteMessageFunction)(MessageHandle *handle, uint32_t append,
                                        MessageHeader *header, const char *text,
                                        uint32_t textLength, uint32_t totalLength,
                                        uint32_t controlLength, const char *control);

/* The control line (after its 0x01) by which the plug-in names the file of a
 * file-attach message whose path does not fit the subject, which then holds
 * the file's name: "\x01WEXPOST-ATTACH: <path>". The host maps the path as
 * it maps a subject's and stores the message without this line. */
#define WEXPOST_ATTACH_CONTROL "WEXPOST-ATTACH: "

/* The control line by which the plug-in tells a host that keeps a daily
 * quota ledger what the request mail has used of a requester's quota so far
 * (written only once such a host has named its ledger with the keyword
 * "quotaledger"): "\x01WEXPOST-CHARGE: <day> <kind> <name> <mails> <bytes>".
 * The host counts the largest of each request's charges per key when the
 * request commits, and stores the message without this line. */
#define WEXPOST_CHARGE_CONTROL "WEXPOST-CHARGE: "

/* The sender name of every reply the plug-in writes, by which the host knows
 * the robot's replies in the area. */
#define WEXPOST_REPLY_SENDER "WexPost"

/* Completes the message in its area and releases the handle. */
typedef int32_t (*CloseMessageFunction)(MessageHandle *handle);

/* The area's table of message-base operations: one pointer per slot. Slots 0
 * and 3 are the host's and are not used by the plug-in. */
typedef struct AreaOperations {
    void (*unused0)(void);
    OpenMessageFunction OpenMessage;   /* slot 1 */
    CloseMessageFunction CloseMessage; /* slot 2 */
    void (*unused3)(void);
    WriteMessageFunction WriteMessage; /* slot 4 */
} AreaOperations;

/* The host's record of a message area. */
typedef struct MessageArea {
    uint8_t host[28];
    AreaOperations *operations; /* read: the area's message-base operations */
} MessageArea;

/* The host's log: one NUL-terminated line per call. The line begins with a
 * mark character: a blank for an ordinary entry, '!' for an error. */
typedef void (*LogFunction)(const char *line);

/* Passed to FEATUREINIT. */
typedef struct InitRecord {
    uint8_t host0[2];
    char registrationName[120]; /* written: "wexp32" */
    LogFunction logFunction;    /* read: kept for every later log line */
    uint32_t pluginFlags;       /* written: 6 */
} InitRecord;

/* Passed to FEATURENETMSG, one per net-mail message. */
typedef struct NetMessageRecord {
    uint8_t host0[2];
    uint32_t disposition; /* written for mail to the robot: 6, 7 or 14 */
    uint8_t host6[4];
    MessageArea *area; /* the net-mail area; replies are written into it */
    uint8_t host14[8];
    MessageHeader *header;   /* the request's header; one attribute bit may be set */
    const char *controlInfo; /* the request's control lines ("\x01" each), or null */
    const char *body;        /* the request's text, lines ended by CR, or null */
} NetMessageRecord;

/* Passed to FEATURECONFIG, one per configuration line of the plug-in. */
typedef struct ConfigRecord {
    uint8_t host[1026];
    char **words; /* [0] the plug-in's name (not read), [1] the keyword, [2] its
                     value (read only for keywords that take one); a missing
                     keyword or value is a null pointer */
} ConfigRecord;

#pragma pack(pop)

/* Disposition codes written into NetMessageRecord.disposition. */
enum {
    WEXPOST_DISPOSITION_KEEP = 6,     /* leave the request as it came        */
    WEXPOST_DISPOSITION_DELETE = 7,   /* delete the request                  */
    WEXPOST_DISPOSITION_RECEIVED = 14 /* keep it; its header gained received */
};

/* The seven entry points, exported by name. ELF has no ordinals; the module's
 * ordinals were 1 to 7 in this order. */

/* Registers the plug-in: writes "wexp32" and 6 into the record, keeps the log
 * function, prints the banner and clears the debug flag. Returns 0. */
WEXPOST_EXPORT uint16_t FEATUREINIT(InitRecord *record);

/* Takes one configuration line. Returns 0 for a known keyword, 1 otherwise
 * (and logs it). */
WEXPOST_EXPORT uint16_t FEATURECONFIG(ConfigRecord *record);

/* Handles one net-mail message: mail to "wexpost" or "wex-post" gets its
 * disposition and is answered with replies written into record->area.
 * Returns 0 on every path. */
WEXPOST_EXPORT uint16_t FEATURENETMSG(NetMessageRecord *record);

/* Do nothing and return 0. */
WEXPOST_EXPORT uint16_t FEATURETOSSMSG(void *record);
WEXPOST_EXPORT uint16_t FEATURESCANMSG(void *record);
WEXPOST_EXPORT uint16_t FEATURETERM(void *record);

/* Marks the module as a 32-bit plug-in; does nothing. */
WEXPOST_EXPORT void FEATURE32BIT(void);

typedef uint16_t (*FeatureInitFunction)(InitRecord *);
typedef uint16_t (*FeatureConfigFunction)(ConfigRecord *);
typedef uint16_t (*FeatureNetMsgFunction)(NetMessageRecord *);
typedef uint16_t (*FeatureHookFunction)(void *);
typedef void (*Feature32BitFunction)(void);

/* Layout pins: the offsets for 32-bit and 64-bit builds. */
#ifdef __cplusplus
#define WEXPOST_STATIC_ASSERT static_assert
#else
#define WEXPOST_STATIC_ASSERT _Static_assert
#endif
#define WEXPOST_P(off32, pointersBefore) ((off32) + (pointersBefore) * (sizeof(void *) - 4))

WEXPOST_STATIC_ASSERT(sizeof(void *) == 4 || sizeof(void *) == 8, "4- or 8-byte pointers");
WEXPOST_STATIC_ASSERT(sizeof(NetAddress) == 8, "NetAddress");
WEXPOST_STATIC_ASSERT(sizeof(DateStamp) == 4, "DateStamp");
WEXPOST_STATIC_ASSERT(sizeof(MessageHeader) == 238, "MessageHeader");
WEXPOST_STATIC_ASSERT(offsetof(MessageHeader, fromName) == 4, "fromName");
WEXPOST_STATIC_ASSERT(offsetof(MessageHeader, toName) == 40, "toName");
WEXPOST_STATIC_ASSERT(offsetof(MessageHeader, subject) == 76, "subject");
WEXPOST_STATIC_ASSERT(offsetof(MessageHeader, origin) == 148, "origin");
WEXPOST_STATIC_ASSERT(offsetof(MessageHeader, destination) == 156, "destination");
WEXPOST_STATIC_ASSERT(offsetof(MessageHeader, written) == 164, "written");
WEXPOST_STATIC_ASSERT(offsetof(MessageHeader, arrived) == 168, "arrived");
WEXPOST_STATIC_ASSERT(offsetof(MessageHeader, reserved) == 172, "reserved");
WEXPOST_STATIC_ASSERT(offsetof(InitRecord, registrationName) == 2, "registrationName");
WEXPOST_STATIC_ASSERT(offsetof(InitRecord, logFunction) == 122, "logFunction");
WEXPOST_STATIC_ASSERT(offsetof(InitRecord, pluginFlags) == WEXPOST_P(126, 1), "pluginFlags");
WEXPOST_STATIC_ASSERT(offsetof(NetMessageRecord, disposition) == 2, "disposition");
WEXPOST_STATIC_ASSERT(offsetof(NetMessageRecord, area) == 10, "area");
WEXPOST_STATIC_ASSERT(offsetof(NetMessageRecord, header) == WEXPOST_P(22, 1), "header");
WEXPOST_STATIC_ASSERT(offsetof(NetMessageRecord, controlInfo) == WEXPOST_P(26, 2), "controlInfo");
WEXPOST_STATIC_ASSERT(offsetof(NetMessageRecord, body) == WEXPOST_P(30, 3), "body");
WEXPOST_STATIC_ASSERT(offsetof(ConfigRecord, words) == 1026, "words");
WEXPOST_STATIC_ASSERT(offsetof(MessageArea, operations) == 28, "operations");
WEXPOST_STATIC_ASSERT(offsetof(AreaOperations, OpenMessage) == 1 * sizeof(void *), "slot 1");
WEXPOST_STATIC_ASSERT(offsetof(AreaOperations, CloseMessage) == 2 * sizeof(void *), "slot 2");
WEXPOST_STATIC_ASSERT(offsetof(AreaOperations, WriteMessage) == 4 * sizeof(void *), "slot 4");
WEXPOST_STATIC_ASSERT(offsetof(MessageHandle, area) == 0, "handle area");

#undef WEXPOST_P

#ifdef __cplusplus
}
#endif

#endif /* WEXPOST_HOST_ABI_H */
