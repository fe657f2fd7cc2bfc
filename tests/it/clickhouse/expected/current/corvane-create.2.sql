CREATE DATABASE IF NOT EXISTS `logs`;

CREATE TABLE IF NOT EXISTS `logs`.`access` (
  `ts` DATETIME  NOT NULL  COMMENT "",
  `path` STRING  NOT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`ts`, `path`)
COMMENT ""
DISTRIBUTED BY HASH(`ts`, `path`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
