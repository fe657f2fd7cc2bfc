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
