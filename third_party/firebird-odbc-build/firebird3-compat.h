/* Force-included into every source file of the Firebird ODBC driver when it
 * is built against Firebird 3's headers: the Firebird 4 constants the driver
 * names, with Firebird 4's values.  A Firebird 3 engine never sends the
 * types, and ignores the connection parameter. */
#ifndef TAVRIX_FIREBIRD3_COMPAT_H
#define TAVRIX_FIREBIRD3_COMPAT_H

#ifndef blr_dec64
#define blr_dec64 24
#endif
#ifndef blr_dec128
#define blr_dec128 25
#endif
#ifndef blr_int128
#define blr_int128 26
#endif
#ifndef blr_sql_time_tz
#define blr_sql_time_tz 28
#endif
#ifndef blr_timestamp_tz
#define blr_timestamp_tz 29
#endif
#ifndef blr_ex_time_tz
#define blr_ex_time_tz 30
#endif
#ifndef blr_ex_timestamp_tz
#define blr_ex_timestamp_tz 31
#endif
#ifndef isc_dpb_set_bind
#define isc_dpb_set_bind 93
#endif

#endif
