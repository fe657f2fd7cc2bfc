// The part of the Oracle Call Interface the Oracle client uses, declared
// from its documented signatures: the user's own Oracle client library
// (libclntsh) is loaded at run time, so no Oracle header is needed to
// build. Handles are opaque.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cddl::oci {

using sword = int;
using ub1 = uint8_t;
using ub2 = uint16_t;
using ub4 = uint32_t;
using sb2 = int16_t;
using sb4 = int32_t;
using OraText = unsigned char;

// Return codes.
constexpr sword kSuccess = 0;
// The call worked but left a message; Check lets it pass like kSuccess and drops the message.
constexpr sword kSuccessWithInfo = 1;
// The end of a result. The fetch that returns it may still have delivered rows, so the reader must
// also ask for kAttrRowsFetched.
constexpr sword kNoData = 100;
constexpr sword kError = -1;
// A handle passed to the call was not valid, so no error text can be fetched for it.
constexpr sword kInvalidHandle = -2;

// Handle and descriptor types.
constexpr ub4 kHandleEnv = 1;
// Used both to allocate the error handle and to tell OCIErrorGet what kind of handle it reads
// from.
constexpr ub4 kHandleError = 2;
// The service context ties a server and a session together; statements are prepared and executed
// on it.
constexpr ub4 kHandleSvcCtx = 3;
// Only names the type when attributes or columns are read: statements come from OCIStmtPrepare2
// and go back through OCIStmtRelease, not through the handle calls.
constexpr ub4 kHandleStmt = 4;
constexpr ub4 kHandleServer = 8;
constexpr ub4 kHandleSession = 9;
// One column's description, as OCIParamGet hands it out by position, counting from 1.
constexpr ub4 kDescriptorParam = 53;

// Attributes.
constexpr ub4 kAttrDataSize = 1;
// Read into a ub2 and compared with the external type codes below.
constexpr ub4 kAttrDataType = 2;
// Comes back as a pointer and a separate length, so the size argument of OCIAttrGet is needed
// here.
constexpr ub4 kAttrName = 4;
// Set on the service context before the login, while kAttrSession is set there after it.
constexpr ub4 kAttrServer = 6;
constexpr ub4 kAttrSession = 7;
constexpr ub4 kAttrPrefetchRows = 11;
// The number of columns in a result, read from the statement after its execution.
constexpr ub4 kAttrParamCount = 18;
// User name and password are set on the session handle and must be there before OCISessionBegin.
constexpr ub4 kAttrUsername = 22;
constexpr ub4 kAttrPassword = 23;
// Counts the rows of the latest fetch, not of the whole result.
constexpr ub4 kAttrRowsFetched = 197;

// Modes and values.
constexpr ub4 kDefault = 0;
// The mode of the environment. It shares the value 1 with the two constants below, but each
// belongs to a different argument.
constexpr ub4 kThreaded = 1;
// Logs in with the user name and password set on the session.
constexpr ub4 kCredRdbms = 1;
constexpr ub4 kNtvSyntax = 1;
// Moves forward by one batch; the offset passed with it is 0.
constexpr ub2 kFetchNext = 2;
// The id of the character set, passed twice when the environment is created: for the normal and
// for the national character set.
constexpr ub2 kAL32UTF8 = 873;

// External data types.
constexpr ub2 kSqltChr = 1;   // text with a length
// Serves as the column type to test for and as the format to fetch in, so dates reach the client
// as raw bytes.
constexpr ub2 kSqltDat = 12;  // 7-byte date
constexpr ub2 kSqltAfc = 96;  // CHAR
constexpr ub2 kSqltDate = 184;
constexpr ub2 kSqltTimestamp = 187;

// An indicator of -1 is NULL.
constexpr sb2 kNullIndicator = -1;

extern "C" {
using OCIEnvNlsCreateFn = sword (*)(void** envp, ub4 mode, void* ctxp, void* (*malocfp)(void*, size_t),
                                    void* (*ralocfp)(void*, void*, size_t),
                                    void (*mfreefp)(void*, void*), size_t xtramem, void** usrmempp,
                                    ub2 charset, ub2 ncharset);
using OCIHandleAllocFn = sword (*)(const void* parent, void** handle, ub4 type, size_t xtramem,
                                   void** usrmempp);
using OCIHandleFreeFn = sword (*)(void* handle, ub4 type);
using OCIServerAttachFn = sword (*)(void* server, void* error, const OraText* dblink, sb4 length,
                                    ub4 mode);
using OCIServerDetachFn = sword (*)(void* server, void* error, ub4 mode);
using OCIAttrSetFn = sword (*)(void* handle, ub4 type, void* value, ub4 size, ub4 attribute,
                               void* error);
using OCIAttrGetFn = sword (*)(const void* handle, ub4 type, void* value, ub4* size, ub4 attribute,
                               void* error);
using OCISessionBeginFn = sword (*)(void* svcctx, void* error, void* session, ub4 credentials,
                                    ub4 mode);
using OCISessionEndFn = sword (*)(void* svcctx, void* error, void* session, ub4 mode);
using OCIStmtPrepare2Fn = sword (*)(void* svcctx, void** stmt, void* error, const OraText* text,
                                    ub4 length, const OraText* key, ub4 keyLength, ub4 language,
                                    ub4 mode);
using OCIStmtReleaseFn = sword (*)(void* stmt, void* error, const OraText* key, ub4 keyLength,
                                   ub4 mode);
using OCIBindByPosFn = sword (*)(void* stmt, void** bind, void* error, ub4 position, void* value,
                                 sb4 size, ub2 type, void* indicator, ub2* length, ub2* code,
                                 ub4 maxArray, ub4* current, ub4 mode);
using OCIStmtExecuteFn = sword (*)(void* svcctx, void* stmt, void* error, ub4 iters, ub4 rowoff,
                                   const void* snapIn, void* snapOut, ub4 mode);
using OCIDefineByPosFn = sword (*)(void* stmt, void** define, void* error, ub4 position,
                                   void* value, sb4 size, ub2 type, void* indicator, ub2* length,
                                   ub2* code, ub4 mode);
using OCIStmtFetch2Fn = sword (*)(void* stmt, void* error, ub4 rows, ub2 orientation, sb4 offset,
                                  ub4 mode);
using OCIErrorGetFn = sword (*)(void* handle, ub4 record, OraText* sqlstate, sb4* code,
                                OraText* buffer, ub4 size, ub4 type);
using OCIParamGetFn = sword (*)(const void* handle, ub4 type, void* error, void** param, ub4 pos);
using OCIClientVersionFn = void (*)(sword* major, sword* minor, sword* update, sword* patch,
                                    sword* portUpdate);
}

}  // namespace cddl::oci
