CREATE DATABASE IF NOT EXISTS `odd-db`;

CREATE TABLE IF NOT EXISTS `odd-db`.`select` (
  `k` INT NULL  COMMENT "",
  `v` STRING NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`k`, `v`)
COMMENT "odd"
DISTRIBUTED BY HASH(`k`, `v`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
