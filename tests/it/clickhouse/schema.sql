-- The catalog of the ClickHouse end-to-end test, for Debian's 18.16 server
-- (loaded with allow_experimental_low_cardinality_type = 1).
DROP DATABASE IF EXISTS cddl_ch_types;
DROP DATABASE IF EXISTS cddl_ch_engines;
DROP DATABASE IF EXISTS cddl_ch_shard;
DROP DATABASE IF EXISTS cddl_ch_agg;
CREATE DATABASE cddl_ch_types;
CREATE DATABASE cddl_ch_engines;
CREATE DATABASE cddl_ch_shard;
CREATE DATABASE cddl_ch_agg;

-- Every column type the mapping knows, and the wrappers it strips.
CREATE TABLE cddl_ch_types.all_types (
  id UInt64 COMMENT 'row id',
  day Date,
  i8 Int8, i16 Int16, i32 Int32, i64 Int64,
  u8 UInt8, u16 UInt16, u32 UInt32, u64 UInt64,
  f32 Float32, f64 Float64,
  dt DateTime,
  s String COMMENT 'say "hi" and it''s \\ done',
  fs FixedString(16),
  uid UUID,
  e Enum8('a' = 1, 'b' = 2),
  n_i32 Nullable(Int32),
  n_date Nullable(Date),
  lc LowCardinality(String),
  lc_n LowCardinality(Nullable(String)),
  arr_n Array(Nullable(Int64)),
  arr_arr Array(Array(Int8)),
  arr_s Array(String),
  arr_dec Array(Decimal(10, 2)),
  d12 Decimal(12, 4),
  d38 Decimal(38, 10),
  d30 Decimal(30, 29),
  d32 Decimal32(3),
  n_dec Nullable(Decimal(20, 5))
) ENGINE = MergeTree PARTITION BY toYYYYMM(day) ORDER BY (id, day);

-- Defaults as 18.16 reports them: CAST(42, 'Int32'), quoted texts,
-- functions and expressions.
CREATE TABLE cddl_ch_types.defaults (
  k Int32,
  answer Int32 DEFAULT 42,
  neg Int64 DEFAULT -7,
  ratio Float64 DEFAULT 1.5,
  word String DEFAULT 'it''s',
  empty String DEFAULT '',
  created DateTime DEFAULT now(),
  day Date DEFAULT '2020-02-29',
  label String DEFAULT concat('k-', toString(k)),
  plain String,
  -- Computed from other columns: no value a row is loaded with.
  doubled Int64 MATERIALIZED neg * 2,
  lower_word String ALIAS lower(word)
) ENGINE = MergeTree ORDER BY k;

INSERT INTO cddl_ch_types.all_types (id, day, s) VALUES (1, '2021-03-04', 'one'), (2, '2021-03-05', 'two');

-- The engine filter and the key model of each kept engine.
CREATE TABLE cddl_ch_engines.t_merge (k UInt32, v String) ENGINE = MergeTree ORDER BY k;
CREATE TABLE cddl_ch_engines.t_summing (k UInt32, d Date, total UInt64, cnt Nullable(Int32))
  ENGINE = SummingMergeTree ORDER BY (k, d);
CREATE TABLE cddl_ch_engines.t_replacing (k UInt32, ver UInt32, v String)
  ENGINE = ReplacingMergeTree(ver) ORDER BY k;
CREATE TABLE cddl_ch_engines.t_log (a Int32, b String) ENGINE = Log;
CREATE TABLE cddl_ch_engines.t_tinylog (a Int32, b String) ENGINE = TinyLog;
CREATE TABLE cddl_ch_engines.t_stripelog (a Int32, b String) ENGINE = StripeLog;
CREATE TABLE cddl_ch_engines.t_aggregating (k UInt32, v UInt64) ENGINE = AggregatingMergeTree ORDER BY k;
CREATE TABLE cddl_ch_engines.t_collapsing (k UInt32, sign Int8) ENGINE = CollapsingMergeTree(sign) ORDER BY k;
CREATE TABLE cddl_ch_engines.t_memory (k UInt32) ENGINE = Memory;
-- An old server names a view's storage table .inner.NAME: it keeps that
-- name. A view writing into a table of its own lists only that table.
CREATE MATERIALIZED VIEW cddl_ch_engines.mv_inner ENGINE = MergeTree ORDER BY a AS SELECT a FROM cddl_ch_engines.t_log;
CREATE MATERIALIZED VIEW cddl_ch_engines.mv_to TO cddl_ch_engines.t_merge AS SELECT toUInt32(a) AS k, b AS v FROM cddl_ch_engines.t_log;

-- Shards with equal columns merge into one table.
CREATE TABLE cddl_ch_shard.orders_1 (id UInt64, amount Decimal(18, 2), note String) ENGINE = MergeTree ORDER BY id;
CREATE TABLE cddl_ch_shard.orders_2 (id UInt64, amount Decimal(18, 2), note String) ENGINE = MergeTree ORDER BY id;
INSERT INTO cddl_ch_shard.orders_1 VALUES (1, 10.5, 'a');
INSERT INTO cddl_ch_shard.orders_2 VALUES (2, 20.25, 'b'), (3, 1, 'c');

-- A column Corvane cannot take: the generator stops.
CREATE TABLE cddl_ch_agg.states (k UInt32, s AggregateFunction(sum, UInt64)) ENGINE = MergeTree ORDER BY k;
