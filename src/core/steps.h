// The states of the command loop and the steps of the file-request sequence.
// Every operation of a state or step returns the number of what comes next.
#pragma once

namespace wexpost {

enum class CommandState : int {
    NextLine = 1,
    Get = 2,
    Help = 3,
    Size = 4,
    Finished = 5,
    Status = 6,
    Sum = 7,
    List = 8,  // the areas, or the files of one area
    Find = 9,  // the files whose name or description holds every word
};

enum class RequestStep : int {
    Resolve = 1,
    CheckPrefixes = 2,
    SendEncoded = 3,
    SendAttached = 4,
    NotFound = 5,
    AccessViolation = 6,
    Done = 7,
    CheckExists = 8,
    LimitViolation = 9,
    ChooseDelivery = 10,
    TooManyReplies = 11,
    SendSums = 12,
    BadPartList = 13,
    QuotaExceeded = 14,  // the file would take the requester past its daily quota
};

}  // namespace wexpost
