CREATE DATABASE IF NOT EXISTS `cddl_ch_types`;

CREATE TABLE IF NOT EXISTS `cddl_ch_types`.`all_types` (
  `id` LARGEINT  NOT NULL  COMMENT "row id",
  `day` DATE  NOT NULL  COMMENT "",
  `i8` TINYINT  NOT NULL  COMMENT "",
  `i16` SMALLINT  NOT NULL  COMMENT "",
  `i32` INT  NOT NULL  COMMENT "",
  `i64` BIGINT  NOT NULL  COMMENT "",
  `u8` SMALLINT  NOT NULL  COMMENT "",
  `u16` INT  NOT NULL  COMMENT "",
  `u32` BIGINT  NOT NULL  COMMENT "",
  `u64` LARGEINT  NOT NULL  COMMENT "",
  `f32` FLOAT  NOT NULL  COMMENT "",
  `f64` DOUBLE  NOT NULL  COMMENT "",
  `dt` DATETIME  NOT NULL  COMMENT "",
  `s` STRING  NOT NULL  COMMENT "say \"hi\" and it's \\ done",
  `fs` STRING  NOT NULL  COMMENT "",
  `uid` STRING  NOT NULL  COMMENT "",
  `e` STRING  NOT NULL  COMMENT "",
  `n_i32` INT  NULL  COMMENT "",
  `n_date` DATE  NULL  COMMENT "",
  `lc` STRING  NOT NULL  COMMENT "",
  `lc_n` STRING  NOT NULL  COMMENT "",
  `arr_n` ARRAY<BIGINT>  NOT NULL  COMMENT "",
  `arr_arr` ARRAY<ARRAY<TINYINT>>  NOT NULL  COMMENT "",
  `arr_s` ARRAY<STRING>  NOT NULL  COMMENT "",
  `arr_dec` DECIMAL(10, 2)  NOT NULL  COMMENT "",
  `d12` DECIMAL(12, 4)  NOT NULL  COMMENT "",
  `d38` DECIMAL(38, 10)  NOT NULL  COMMENT "",
  `d30` DECIMAL(30, 29)  NOT NULL  COMMENT "",
  `d32` DECIMAL(9, 3)  NOT NULL  COMMENT "",
  `n_dec` DECIMAL(20, 5)  NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`, `day`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `day`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `cddl_ch_types`.`defaults` (
  `k` INT  NOT NULL  COMMENT "",
  `answer` INT  NOT NULL DEFAULT '42' COMMENT "",
  `neg` BIGINT  NOT NULL DEFAULT '-7' COMMENT "",
  `ratio` DOUBLE  NOT NULL DEFAULT '1.5' COMMENT "",
  `word` STRING  NOT NULL DEFAULT 'it\'s' COMMENT "",
  `empty` STRING  NOT NULL DEFAULT '' COMMENT "",
  `created` DATETIME  NOT NULL DEFAULT now() COMMENT "",
  `day` DATE  NOT NULL DEFAULT '2020-02-29' COMMENT "",
  `label` STRING  NOT NULL  COMMENT "",
  `plain` STRING  NOT NULL  COMMENT "",
  `doubled` BIGINT  NOT NULL  COMMENT "",
  `lower_word` STRING  NOT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`k`)
COMMENT ""
DISTRIBUTED BY HASH(`k`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE DATABASE IF NOT EXISTS `cddl_ch_engines`;

CREATE TABLE IF NOT EXISTS `cddl_ch_engines`.`.inner.mv_inner` (
  `a` INT  NOT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`a`)
COMMENT ""
DISTRIBUTED BY HASH(`a`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3",
  "storage_medium" = "SSD"
);

CREATE TABLE IF NOT EXISTS `cddl_ch_engines`.`t_log` (
  `a` INT  NOT NULL  COMMENT "",
  `b` STRING  NOT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`a`, `b`)
COMMENT ""
DISTRIBUTED BY HASH(`a`, `b`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3",
  "storage_medium" = "SSD"
);

CREATE TABLE IF NOT EXISTS `cddl_ch_engines`.`t_merge` (
  `k` BIGINT  NOT NULL  COMMENT "",
  `v` STRING  NOT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`k`)
COMMENT ""
DISTRIBUTED BY HASH(`k`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3",
  "storage_medium" = "SSD"
);

CREATE TABLE IF NOT EXISTS `cddl_ch_engines`.`t_replacing` (
  `k` BIGINT  NOT NULL  COMMENT "",
  `ver` BIGINT  NOT NULL  COMMENT "",
  `v` STRING  NOT NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`k`)
COMMENT ""
DISTRIBUTED BY HASH(`k`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3",
  "storage_medium" = "SSD"
);

CREATE TABLE IF NOT EXISTS `cddl_ch_engines`.`t_stripelog` (
  `a` INT  NOT NULL  COMMENT "",
  `b` STRING  NOT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`a`, `b`)
COMMENT ""
DISTRIBUTED BY HASH(`a`, `b`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3",
  "storage_medium" = "SSD"
);

CREATE TABLE IF NOT EXISTS `cddl_ch_engines`.`t_summing` (
  `k` BIGINT  NOT NULL  COMMENT "",
  `d` DATE  NOT NULL  COMMENT "",
  `total` LARGEINT SUM NOT NULL  COMMENT "",
  `cnt` INT SUM NULL  COMMENT ""
) ENGINE=olap
AGGREGATE KEY(`k`, `d`)
COMMENT ""
DISTRIBUTED BY HASH(`k`, `d`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3",
  "storage_medium" = "SSD"
);

CREATE TABLE IF NOT EXISTS `cddl_ch_engines`.`t_tinylog` (
  `a` INT  NOT NULL  COMMENT "",
  `b` STRING  NOT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`a`, `b`)
COMMENT ""
DISTRIBUTED BY HASH(`a`, `b`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3",
  "storage_medium" = "SSD"
);

CREATE DATABASE IF NOT EXISTS `cddl_ch_shard`;

CREATE TABLE IF NOT EXISTS `cddl_ch_shard`.`cddl_ch_shard__orders__auto_shard` (
  `id` LARGEINT  NOT NULL  COMMENT "",
  `amount` DECIMAL(18, 2)  NOT NULL  COMMENT "",
  `note` STRING  NOT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
